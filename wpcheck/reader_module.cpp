// The module wpcheck loads for --reader: libwpd's reading of one document
// from memory, behind a C function that gives whether it opened and the
// characters of its text.
#include <libwpd/libwpd.h>
#include <librevenge-generators/librevenge-generators.h>
#include <librevenge-stream/librevenge-stream.h>
#include <librevenge/librevenge.h>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" __attribute__((visibility("default"))) int wpcheck_read_wordperfect(const unsigned char* bytes, std::size_t size,
                                                                            std::uint64_t* characters) {
    *characters = 0;
    try {
        librevenge::RVNGStringStream input(bytes, static_cast<unsigned>(size));
        if (libwpd::WPDocument::isFileFormatSupported(&input) == libwpd::WPD_CONFIDENCE_NONE) return 0;
        input.seek(0, librevenge::RVNG_SEEK_SET);
        librevenge::RVNGString document;
        librevenge::RVNGTextTextGenerator text(document, false);
        if (libwpd::WPDocument::parse(&input, &text, nullptr) != libwpd::WPD_OK) return 0;
        // UTF-8: every byte but a continuation byte begins a character.
        for (const char* at = document.cstr(); *at != '\0'; ++at) {
            auto c = static_cast<unsigned char>(*at);
            if ((c & 0xC0) != 0x80 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') ++*characters;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}
