#include "header_checks.h"

#include "converter.h"
#include "crc32.h"
#include "script_format.h"

unsigned char decide_end_code(const script_header &header, bool end_given, unsigned char end_code,
                              std::vector<file_message> &messages) {
    if (header.end_code_line == 0) {
        return end_code;
    }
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
    if (header.list_line == 0) {
        return;
    }
    const std::string name = path_for_message(list.name.c_str());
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
