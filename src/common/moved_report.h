// The insert's report of the text it moved out of the message region into
// free space: what it wrote, so that the translator can find it and the
// view can show the new image as the game reads it. A tab-separated file:
// comment lines with the CRC-32 of the original image and of the new one,
// a line that names the columns, then a row for each group that moved.
#ifndef DADIVUROREZUD_COMMON_MOVED_REPORT_H
#define DADIVUROREZUD_COMMON_MOVED_REPORT_H

#include "messages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct moved_row {
    uint32_t old_offset, old_length; // its old place, in the region
    uint32_t new_offset, new_length; // where its bytes are now
    std::vector<uint32_t> words;     // the pointer words rewritten to it, by offset
    bool shared;                     // stored once: its bytes are another group's
    uint32_t same_as;                // that group's old offset
    size_t line;                     // where it stands in the report, from 1
};

struct moved_report {
    uint32_t original_crc = 0, new_crc = 0;
    std::vector<moved_row> rows; // in order of old offset
};

// The text of a report.
std::string moved_report_text(const moved_report &report);

// Reads the text of a report; what is wrong with it goes to `problems`, one
// error a line, and the report is then of no use.
void read_moved_report(const char *text, size_t n, moved_report *report,
                       std::vector<file_message> &problems);

#endif
