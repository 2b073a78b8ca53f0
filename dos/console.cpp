// The portable half of the console (dos/console.h): formatted output to the
// console and to standard output, and standard output's text mode, over the
// writes that each platform gives (dos/host.h).
#include "dos/console.h"

#include <cstdarg>
#include <string_view>

#include "dos/host.h"
#include "dos/stored_path.h"
#include "dos/text.h"
#include "dos/utf8.h"

namespace {

// Set by dos_plain_lines where the output goes to a log.
bool g_plain_stdout = false;
bool g_plain_console = false;

// Passes `text` to `put(piece, len)` as a log's plain lines: without its CR
// and BEL bytes, each LF as the host's line end.
template <class Put>
void put_plain_lines(const char* text, std::size_t len, Put put) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] != '\r' && text[i] != '\a' && text[i] != '\n') continue;
        put(text + from, i - from);
        if (text[i] == '\n') put(dos_host_line_end, std::char_traits<char>::length(dos_host_line_end));
        from = i + 1;
    }
    put(text + from, len - from);
}

}  // namespace

void dos_plain_lines() {
    if constexpr (dos_host_plain_logs) {
        g_plain_stdout = dos_host_stdout_is_log();
        g_plain_console = dos_host_console_is_log();
    }
}

void dos_cputs(const char* text, std::size_t len) {
    if (dos_host_plain_logs && g_plain_console)
        put_plain_lines(text, len, [](const char* piece, std::size_t n) {
            if (n > 0) dos_host_cputs(piece, n);
        });
    else
        dos_host_cputs(text, len);
}

void dos_cprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    dos_vformat(format, ap, dos_cputs);
    va_end(ap);
}

void dos_stdout_write(const char* text, std::size_t len) {
    if (dos_host_plain_logs && g_plain_stdout) {
        put_plain_lines(text, len, [](const char* piece, std::size_t n) {
            if (n > 0) dos_host_stdout_write(piece, n);
        });
        return;
    }
    dos_text_mode(text, len, [](const char* piece, std::size_t n) {
        dos_host_stdout_write(piece, n);
        return true;
    });
}

void dos_vprintf(const char* format, va_list ap) { dos_vformat(format, ap, dos_stdout_write); }

void dos_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    dos_vprintf(format, ap);
    va_end(ap);
}

void dos_puts(const char* text) { dos_printf("%s\n", text); }

dos_shown_char dos_shown_char_at(std::string_view text) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c < 32 || c == 127) return {1, true};
    if constexpr (!dos_host_shows_utf8) {
        return {1, false};
    } else {
        if (c < 0x80) return {1, false};
        char32_t code;
        const std::size_t n = utf8_sequence(text, code);
        if (n == 0) return {1, c <= 0x9F};
        return {n, code <= 0x9F};
    }
}

void dos_print_shown(const char* format, std::initializer_list<std::string_view> texts) {
    const std::string_view* next = texts.begin();
    const char* from = format;
    for (const char* at = format; *at; ++at) {
        if (at[0] != '%' || at[1] != 's' || next == texts.end()) continue;
        dos_stdout_write(from, static_cast<std::size_t>(at - from));
        dos_put_shown(*next++, dos_stdout_write);
        from = ++at + 1;
    }
    dos_stdout_write(from, std::char_traits<char>::length(from));
}

namespace {

// Text mode is the host's own text where the host ends its lines in CR LF.
// False when not all of it could be written.
bool write_host_text(const char* text, std::size_t len) {
    if (std::string_view(dos_host_line_end) != "\r\n") return dos_host_stdout_write(text, len);
    return dos_text_mode(text, len, dos_host_stdout_write);
}

}  // namespace

int dos_host_printf(const char* format, ...) {
    bool whole = true;
    va_list ap;
    va_start(ap, format);
    dos_vformat(format, ap, [&whole](const char* text, std::size_t len) { whole = write_host_text(text, len) && whole; });
    va_end(ap);
    return whole ? 0 : -1;
}
