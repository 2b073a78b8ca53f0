// Code page 437, the DOS screen's character set.
#pragma once

#include <cstddef>
#include <string_view>

// The Unicode glyph each byte shows as on a DOS screen. Bytes 7, 8, 10 and
// 13 are acted on by the console instead; byte 0 shows as a blank.
extern const char16_t cp437_glyph[256];

// The character a screen shows for the bytes of `text` from `at` on, where
// names typed on the host (UTF-8) meet our own code page 437 texts: a
// well-formed UTF-8 sequence of two to four bytes is the character it
// encodes, any other byte its code page 437 glyph (byte 249 the dot),
// except the bytes that a console acts on, 7, 8, 10 and 13, which stay
// themselves. Returns how many bytes it took (1 to 4); `at` must be
// within the text.
std::size_t screen_char(std::string_view text, std::size_t at, char32_t& c);

// The characters a screen shows for `text`, read in place as the loop goes:
//     for (char32_t c : screen_chars(text)) ...
class screen_chars {
  public:
    explicit screen_chars(std::string_view text) : text_(text) {}

    class iterator {
      public:
        iterator(std::string_view text, std::size_t at) : text_(text), at_(at) { look(); }
        char32_t operator*() const { return c_; }
        iterator& operator++() {
            at_ += len_;
            look();
            return *this;
        }
        bool operator==(const iterator& other) const { return at_ == other.at_; }

      private:
        void look() { len_ = at_ < text_.size() ? screen_char(text_, at_, c_) : 0; }
        std::string_view text_;
        std::size_t at_, len_ = 0;
        char32_t c_ = 0;
    };

    iterator begin() const { return {text_, 0}; }
    iterator end() const { return {text_, text_.size()}; }

  private:
    std::string_view text_;
};
