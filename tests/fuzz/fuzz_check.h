// One fuzz input, run through the real decoder and the plain model.
#ifndef DADIVUROREZUD_FUZZ_CHECK_H
#define DADIVUROREZUD_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Layout of an input:
//   byte 0  flags: bit 0 the image cannot seek (like a pipe); bit 1 the image
//           is placed at the end of the message region; bits 2-3 pick the
//           version letter ('S', 'R', 0, 'X'); bits 4-5 how many bytes one
//           read of the image gives at most (no limit, 1, 7, 4096)
//   byte 1  table length / 2
//   byte 2, byte 3  where decoding starts and ends, relative to the image
//   then the table bytes, then the image bytes.
// Returns an empty string when decoder and model agree, else what differs.
std::string fuzz_check(const uint8_t *data, size_t size);

// One fuzz input for the table program: the bytes as a text table must give
// a table or errors on lines of the text, never anything else; and the
// first 512 bytes (padded with zeros) as a binary table must come back the
// same through show and build. Returns an empty string when all holds.
std::string table_fuzz_check(const uint8_t *data, size_t size);

// One fuzz input for the script view: a table and an image whose region
// lies a little way in, so that pointer words can stand before and after
// it. The view must be the plain model's, read back into the image's bytes,
// be the same whether the run loop or the converter's step walks it, and
// the insert must put it back as the image itself.
//   byte 0  where the region starts (0x40 + byte 0 % 64)
//   byte 1  table length / 2
//   byte 2  region length - 1
//   then the table bytes, then the image bytes.
std::string script_fuzz_check(const uint8_t *data, size_t size);

// One fuzz input for the insert of an edited script: a table and an image
// as for the script view, and edits that change, split, drop and double
// lines, break tags, change offsets and put in stray bytes. An insert that
// is accepted (with no free space) keeps the image's size and every byte
// outside the blocks, changes no block that the script leaves out, ends
// every changed block that ended with the end code with it, keeps every
// block's start a line's start, and gives an image whose view puts back as
// itself.
//   byte 0-2  as for the script view
//   byte 3    how many edits, three bytes each, at the input's end
//   then the table bytes, the image bytes and the edits.
// *accepted, when given, says whether the insert took the script.
std::string edit_fuzz_check(const uint8_t *data, size_t size, bool *accepted = nullptr);

// Seed inputs made by our own generator: every code form, at the region's
// end and elsewhere, read with and without seeking.
std::vector<std::string> fuzz_seeds();
// ... and for the table program: text tables of every line form.
std::vector<std::string> table_fuzz_seeds();
// ... and for the script view: every code form, pointer words of every kind.
std::vector<std::string> script_fuzz_seeds();
// ... and for the insert of edited scripts: the script view's, with edits.
std::vector<std::string> edit_fuzz_seeds();

#endif
