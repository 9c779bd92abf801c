/*
 * Checks a script's header against the settings the insert was given, and reports each
 * disagreement by pushing a file_message into a vector the caller owns instead of stopping.
 * decide_end_code settles the end code, check_pointer_list compares the recorded pointer list with
 * the given one, and check_binding compares the header's CRC-32 lines with those the insert
 * computed, through compare. check_binding also scans the whole vector for errors, so errors
 * pushed earlier by the other checks keep back its warning about what went unchecked.
 */
#include "header_checks.h"

#include "converter.h"
#include "crc32.h"
#include "script_format.h"

unsigned char decide_end_code(const script_header &header, bool end_given, unsigned char end_code,
                              std::vector<file_message> &messages) {
    // A zero end_code_line means the header records no end code, so the value passed in stands,
    // whether it came from --end or is the caller's default.
    if (header.end_code_line == 0) {
        return end_code;
    }
    // Only an --end that differs from the recorded code is an error. The recorded code is returned
    // either way: with 0x00 recorded and --end FF, an error is pushed and 0x00 still comes back.
    if (end_given && header.end_code != end_code) {
        const std::string recorded = byte_text(header.end_code);
        messages.push_back({header.end_code_line, 1, true,
                            "the script was made with the end code " + recorded + ", and --end " +
                                byte_text(end_code) + " is given: give --end " + recorded +
                                ", or leave --end out"});
    }
    return header.end_code;
}

void check_pointer_list(const script_header &header, const pointer_list &list, uint32_t crc,
                        std::vector<file_message> &messages) {
    // A header with no list line records nothing to compare.
    if (header.list_line == 0) {
        return;
    }
    const std::string name = list.name.c_str();
    // The CRC is compared only when both the header and the caller have a list; a list on one side
    // only is an error of its own.
    if (!header.list_given && list.given) {
        messages.push_back({header.list_line, 1, true,
                            "the script was made without a pointer list, and --pointers " + name +
                                " is given: leave --pointers out, or view the image again with "
                                "the list"});
    } else if (header.list_given && !list.given) {
        messages.push_back({header.list_line, 1, true,
                            "the script was made with a pointer list, and no --pointers is "
                            "given: give --pointers the list the view was made with"});
    } else if (header.list_given && header.list_crc != crc) {
        messages.push_back({header.list_line, 1, true,
                            "the script was made with a pointer list whose CRC-32 is " +
                                crc32_text(header.list_crc) + "; " + name + "'s is " +
                                crc32_text(crc) +
                                ": give --pointers the list the view was made with, or view the "
                                "image again with this one"});
    }
}

static void compare(size_t line, uint32_t recorded, uint32_t found, const std::string &what,
                    const std::string &whose, const char *remedy,
                    std::vector<file_message> &messages) {
    // A line of 0 means the header has no such CRC-32 line, so nothing is compared and nothing is
    // said.
    if (line != 0 && recorded != found) {
        messages.push_back({line, 1, true,
                            "this script was made " + what + " whose CRC-32 is " +
                                crc32_text(recorded) + "; " + whose + " is " + crc32_text(found) +
                                " (" + remedy + ")"});
    }
}

void check_binding(const script_header &header, const script_binding &found, bool words_too,
                   const std::string &image_name, const std::string &table_name,
                   std::vector<file_message> &messages) {
    compare(header.table_crc_line, header.table_crc, found.table, "with a table", table_name + "'s",
            "insert with the table the view was made with", messages);
    compare(header.region_crc_line, header.region_crc, found.region, "from a region",
            image_name + "'s", "insert into the image the view was made from", messages);
    // Returning here also skips the warning about missing lines below.
    if (!words_too) {
        return; // the header is wrong already: what was not checked no longer matters
    }
    compare(header.words_crc_line, header.words_crc, found.pointer_words, "from pointer words",
            image_name + "'s",
            "insert into the image the view was made from, or view this one again", messages);
    // This counts any error in the vector, including ones pushed before check_binding was called.
    for (const file_message &m : messages) {
        if (m.error) {
            return; // a script that is refused needs no word on what was not checked
        }
    }
    // With all three lines missing, one warning with no line or column takes the place of the list
    // below.
    if (header.table_crc_line == 0 && header.region_crc_line == 0 && header.words_crc_line == 0) {
        messages.push_back(
            {0, 0, false, "not checked against the image: the script has no CRC-32 lines"});
        return;
    }
    std::vector<const char *> skipped;
    if (header.table_crc_line == 0) {
        skipped.push_back("the table");
    }
    if (header.region_crc_line == 0) {
        skipped.push_back("the region");
    }
    if (header.words_crc_line == 0) {
        skipped.push_back("the pointer words");
    }
    if (skipped.empty()) {
        return;
    }
    // One or two are missing: all three missing is said above.
    std::string text = std::string("not checked: ") + skipped[0];
    // One or two names reach here. With two, the text reads "not checked: the table and the region
    // (the script has no CRC-32 line for them)".
    const char *which = "it";
    if (skipped.size() == 2) {
        text += std::string(" and ") + skipped[1];
        which = "them";
    }
    messages.push_back({0, 0, false, text + " (the script has no CRC-32 line for " + which + ")"});
}
