/*
 * Reads application files and writes them as labelled UTF-8 text or as CSV rows. run sorts the
 * arguments first, then takes one file at a time through host::read_small_file and
 * program::read_file_bytes; a reason left in why sends that file to err instead of out. File names
 * pass through name_shown and answers through answer_shown, and csv_cell comes last, so that it
 * quotes what will really be printed.
 */
#include "host/reading.h"

#include "host/host.h"
#include "machine/cp437.h"
#include "program/program.h"

#include <cstdio>
#include <cstring>

namespace reading {

namespace {

void append_hex(std::string *out, unsigned char c)
{
    // Backslash, x, two digits and the closing null.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    *out += hex;
}

// The length of a well-formed UTF-8 sequence at p (of n bytes left) that is
// neither a control character nor a surrogate; 0 for none.
size_t utf8_char(const unsigned char *p, size_t n)
{
    // The lead byte gives the length. Below 0xC2 lie ASCII, which the caller has already taken,
    // continuation bytes, and C0 and C1, which could only begin overlong forms.
    size_t len = *p < 0xC2 ? 0 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : *p < 0xF5 ? 4 : 0;
    if (len == 0 || len > n)
        return 0;
    // Keeps the lead byte's payload bits, 0x0F for three bytes: E2 82 AC goes 0x2, 0x82, 0x20AC.
    uint32_t cp = *p & (0x7F >> len);
    for (size_t i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // The smallest code point each length may carry: E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    bool c1 = cp >= 0x80 && cp < 0xA0, surrogate = cp >= 0xD800 && cp < 0xE000;
    return cp < least[len] || cp > 0x10FFFF || c1 || surrogate ? 0 : len;
}

const char *USAGE = "Usage: velk_app --read [--csv] FILE...\n";

} // namespace

bool asked(const std::vector<std::string> &args)
{
    for (const std::string &a : args) {
        // After "--" even "--read" is a file's name.
        if (a == "--")
            return false;
        if (a == "--read")
            return true;
    }
    return false;
}

// A byte that starts no valid sequence is passed over alone and decoding resumes at the next: C3
// 41 gives \xC3A.
std::string name_shown(const std::string &name)
{
    std::string out;
    const unsigned char *p = (const unsigned char *)name.data();
    size_t n = name.size();
    for (size_t i = 0; i < n;) {
        char shown[2];
        if (program::control_shown(p[i], shown)) {
            out.append(shown, 2);
            i++;
        } else if (p[i] < 0x80) {
            out += (char)p[i++];
        } else if (size_t len = utf8_char(p + i, n - i)) {
            out.append((const char *)p + i, len);
            i += len;
        } else {
            // Not a character a terminal prints: its bytes in hex.
            append_hex(&out, p[i++]);
        }
    }
    return out;
}

std::string answer_shown(const std::string &cp437)
{
    std::string out;
    for (unsigned char c : cp437) {
        // Three bytes are enough, as code page 437 has no character beyond U+FFFF.
        char shown[3];
        if (program::control_shown(c, shown))
            out.append(shown, 2);
        else
            out.append(shown, (size_t)cp437::to_utf8(cp437::to_unicode(c), shown));
    }
    return out;
}

std::string csv_cell(const std::string &utf8)
{
    // A spreadsheet runs a cell that starts so as a formula: a quote first
    // keeps it text.
    std::string cell = !utf8.empty() && std::string("=+-@").find(utf8[0]) != std::string::npos ? "'" + utf8 : utf8;
    // Tested after the quote is added, so both can apply: =1,2 becomes "'=1,2".
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    for (char c : cell)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

int run(const std::vector<std::string> &args, Writer out, Writer err)
{
    bool csv = false, options = true;
    std::vector<std::string> files;
    // All arguments are sorted before anything is written, so a wrong option leaves out empty. A
    // lone "-" counts as a file.
    for (const std::string &a : args) {
        if (options && a == "--")
            options = false;
        else if (options && (a == "--read" || a == "--csv"))
            csv = csv || a == "--csv";
        else if (options && a.size() > 1 && a[0] == '-') {
            std::string said = "velk_app: no option ";
            ((said += name_shown(a)) += '\n') += USAGE;
            err(said.data(), said.size());
            return 2;
        } else
            files.push_back(a);
    }
    if (files.empty()) {
        err(USAGE, std::strlen(USAGE));
        return 2;
    }
    bool all = true, first = true;
    if (csv) {
        std::string header = "File";
        for (const program::FileLine &l : program::FILE_LINES) {
            // The header drops the label's last character, which the text form prints.
            std::string label = l.label;
            (header += ',') += csv_cell(label.substr(0, label.size() - 1));
        }
        header += "\r\n";
        if (!out(header.data(), header.size()))
            return 1;
    }
    for (const std::string &file : files) {
        std::string bytes, why;
        program::FileRead read;
        // The newline also makes why non-empty when the host gave no reason, and the test below
        // relies on that.
        if (!host::read_small_file(file.c_str(), program::FILE_MAX, &bytes, &why))
            why += "\n";
        else if (!program::read_file_bytes(bytes, &read))
            why = "line " + std::to_string(read.line) + ": " + read.fault + "; not an application\n";
        if (!why.empty()) {
            std::string said = "velk_app: ";
            ((said += name_shown(file)) += ": ") += why;
            err(said.data(), said.size());
            all = false;
            continue;
        }
        std::string text;
        if (csv) {
            text = csv_cell(name_shown(file));
            for (const std::string &answer : read.answers)
                (text += ',') += csv_cell(answer_shown(answer));
            text += "\r\n";
        } else {
            // first is cleared only once a file is printed, so a refused file leaves no stray
            // blank line.
            text = first ? "" : "\n";
            (text += name_shown(file)) += '\n';
            for (int i = 0; i < program::ANSWERS; i++)
                ((text += program::FILE_LINES[i].label) += answer_shown(read.answers[i])) += '\n';
        }
        first = false;
        // A failed write ends the run, while an unreadable file only turns the final status to 1.
        if (!out(text.data(), text.size()))
            return 1;
    }
    return all ? 0 : 1;
}

} // namespace reading
