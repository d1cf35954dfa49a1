#pragma once
// The general pasteboard's name and the pasteboard types the script bridges
// publish. Types are MIME-like names (see README.md); a pasteboard accepts any
// string as a type, these are only the ones with an agreed meaning.

#include <string_view>

namespace platform {

inline constexpr std::string_view NSGeneralPboard = "general";

inline constexpr std::string_view NSStringPboardType = "text/plain;charset=utf-8";
inline constexpr std::string_view NSTabularTextPboardType = "text/tab-separated-values;charset=utf-8";
inline constexpr std::string_view NSFileContentsPboardType = "application/octet-stream";
inline constexpr std::string_view NSFilenamesPboardType = "application/x-ferrule-filenames+plist";
inline constexpr std::string_view NSHTMLPboardType = "text/html";
inline constexpr std::string_view NSRTFDPboardType = "application/x-rtfd";
inline constexpr std::string_view NSRTFPboardType = "text/rtf";
inline constexpr std::string_view NSURLPboardType = "text/uri-list";
inline constexpr std::string_view NSVCardPboardType = "text/vcard";
inline constexpr std::string_view NSPDFPboardType = "application/pdf";
inline constexpr std::string_view NSColorPboardType = "application/x-ferrule-color+plist";
inline constexpr std::string_view NSFontPboardType = "application/x-ferrule-font+plist";
inline constexpr std::string_view NSPICTPboardType = "image/x-pict";
inline constexpr std::string_view NSPostScriptPboardType = "application/postscript";
inline constexpr std::string_view NSRulerPboardType = "application/x-ferrule-ruler+plist";
inline constexpr std::string_view NSTIFFPboardType = "image/tiff";

// Raised when the store cannot be used: the runtime directory is refused,
// a lock is not granted in time, or the file system fails.
inline constexpr std::string_view NSPasteboardCommunicationException = "NSPasteboardCommunicationException";

} // namespace platform
