/*
 * Writes and reads the report of text moved out of its place: two CRC-32 lines, a line naming the
 * columns, then one tab-separated row per moved piece of text. moved_report_text writes the form
 * that read_moved_report parses. Reading goes line by line after any byte-order mark and puts each
 * fault, with its line and column, into the caller's problems, going on past a bad row.
 */
#include "moved_report.h"

#include "crc32.h"
#include "encoding.h"
#include "script_format.h"

#include <cstring>

static const char COLUMNS[] =
    "old offset\told length\tnew offset\tnew length\tpointer words\tstored";
static const char ORIGINAL[] = "# original image CRC-32: ";
static const char NEW[] = "# new image CRC-32: ";
static const char SAME_AS[] = "same as ";

std::string moved_report_text(const moved_report &report) {
    std::string text = "# text that dadivurorezud-insert moved out of its place\n";
    text += ORIGINAL + crc32_text(report.original_crc) + "\n";
    text += NEW + crc32_text(report.new_crc) + "\n";
    text += std::string(COLUMNS) + "\n";
    for (const moved_row &row : report.rows) {
        // Lengths go in decimal and offsets through offset_text. A row with no pointer words
        // leaves the fifth field empty, and an unshared one leaves the sixth empty.
        text += offset_text(row.old_offset) + "\t" + std::to_string(row.old_length) + "\t" +
                offset_text(row.new_offset) + "\t" + std::to_string(row.new_length) + "\t";
        for (size_t i = 0; i < row.words.size(); i++) {
            text += (i > 0 ? "," : "") + offset_text(row.words[i]);
        }
        text += "\t";
        if (row.shared) {
            text += SAME_AS + offset_text(row.same_as);
        }
        text += "\n";
    }
    return text;
}

namespace {

struct report_reader {
    moved_report *report;
    std::vector<file_message> &problems;
    size_t line;
    void error(size_t column, const std::string &text) {
        problems.push_back({line, column, true, text});
    }
};

bool starts_with(const char *text, size_t n, const char *prefix) {
    const size_t k = strlen(prefix);
    return n >= k && memcmp(text, prefix, k) == 0;
}

// A decimal count of at most nine digits.
bool parse_count(const std::string &field, uint32_t *value) {
    // Nine digits stay under 10^9, which fits uint32_t, and the digit check leaves stoul nothing
    // to throw on.
    if (field.empty() || field.size() > 9 ||
        field.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *value = static_cast<uint32_t>(std::stoul(field));
    return true;
}

bool parse_hex(const std::string &field, uint32_t *value) {
    return parse_offset(field.data(), field.size(), value);
}

// Reads a CRC-32 line's value; false when it is not eight hex digits.
bool read_crc(report_reader &r, const char *text, size_t n, size_t skip, uint32_t *crc) {
    // A fault is reported at the column just after the prefix, 26 for the original image's line.
    const std::string value(text + skip, n - skip);
    if (value.size() != 8 || !parse_hex(value, crc)) {
        r.error(skip + 1, quoted(value) + " is not a CRC-32: eight hex digits");
        return false;
    }
    return true;
}

// Gives one field more than separators: 'a\t\tb' gives 'a', '', 'b', and an empty string gives one
// empty field.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1) {
        fields.push_back(text.substr(from, at - from));
    }
    fields.push_back(text.substr(from));
    return fields;
}

void read_row(report_reader &r, const char *text, size_t n) {
    const std::vector<std::string> fields = split(std::string(text, n), '\t');
    if (fields.size() != 6) {
        r.error(1, "a row has six fields, separated by tabs: " + std::string(COLUMNS));
        return;
    }
    moved_row row{};
    row.line = r.line;
    // Each field's column adds the length of the field before it and one for the tab: in a row
    // starting '1A0\t12\t', the count is at column 5.
    size_t column = 1;
    const bool hex[] = {true, false, true, false};
    uint32_t *values[] = {&row.old_offset, &row.old_length, &row.new_offset, &row.new_length};
    for (size_t k = 0; k < 4; k++) {
        if (!(hex[k] ? parse_hex(fields[k], values[k]) : parse_count(fields[k], values[k]))) {
            r.error(column,
                    quoted(fields[k]) + (hex[k] ? " is not a hex offset" : " is not a count"));
            return;
        }
        column += fields[k].size() + 1;
    }
    for (const std::string &word :
         fields[4].empty() ? std::vector<std::string>{} : split(fields[4], ',')) {
        uint32_t at;
        if (!parse_hex(word, &at)) {
            r.error(column, quoted(word) + " is not the hex offset of a pointer word");
            return;
        }
        row.words.push_back(at);
        // Each word is followed by a comma or by the tab, so after the last one the column lands
        // on the sixth field. With no words, the next step moves over the tab.
        column += word.size() + 1;
    }
    column += fields[4].empty() ? 1 : 0;
    const std::string &stored = fields[5];
    if (!stored.empty()) {
        const size_t k = sizeof SAME_AS - 1;
        if (stored.compare(0, k, SAME_AS) != 0 ||
            !parse_offset(stored.data() + k, stored.size() - k, &row.same_as)) {
            r.error(column, quoted(stored) + " is not 'same as' and the offset of a group");
            return;
        }
        row.shared = true;
    }
    // Old offsets must rise strictly, so a repeated one is refused. This is checked after the
    // fields, so a row with a bad field reports that field instead. A refused row is dropped and
    // reading goes on.
    if (!r.report->rows.empty() && row.old_offset <= r.report->rows.back().old_offset) {
        r.error(1, "the rows must go in order of old offset");
        return;
    }
    r.report->rows.push_back(row);
}

} // namespace

void read_moved_report(const char *text, size_t n, moved_report *report,
                       std::vector<file_message> &problems) {
    *report = moved_report{};
    report_reader r{report, problems, 0};
    // Each flag says whether the last such line was read well: a bad CRC-32 line clears its flag.
    bool original = false, new_crc = false, columns = false;
    const char *line;
    size_t length;
    for (size_t at = utf8_mark_length(text, n); next_script_line(text, n, &at, &line, &length);) {
        r.line++;
        // The CRC-32 lines begin with '#', so they are matched before comment lines are skipped.
        if (starts_with(line, length, ORIGINAL)) {
            original = read_crc(r, line, length, sizeof ORIGINAL - 1, &report->original_crc);
        } else if (starts_with(line, length, NEW)) {
            new_crc = read_crc(r, line, length, sizeof NEW - 1, &report->new_crc);
        } else if (length == 0 || line[0] == '#') {
            continue;
        } else if (!columns) {
            // Before the column line, any other line that is neither blank nor a comment ends the
            // read at once, skipping the check for missing lines.
            if (length != sizeof COLUMNS - 1 || memcmp(line, COLUMNS, length) != 0) {
                r.error(1, "a report names its columns first: " + std::string(COLUMNS));
                return;
            }
            columns = true;
        } else {
            read_row(r, line, length);
        }
    }
    // A line that is missing, when nothing else was wrong.
    const char *missing = !new_crc ? NEW : !original ? ORIGINAL : !columns ? COLUMNS : nullptr;
    r.line = 1;
    // Problems already recorded keep this error from being added, among them a bad CRC-32 line
    // whose flag stayed false. When several lines are missing, the new CRC-32 line is named first.
    if (problems.empty() && missing != nullptr) {
        r.error(1, "this is not a report of dadivurorezud-insert: it has no line '" +
                       std::string(missing) + "...'");
    }
}
