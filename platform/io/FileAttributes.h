/*
 * Fixes the strings that FileManager uses as keys, and as values of NSFileType, when it builds an
 * attribute dictionary from stat results or applies one to a file. Being inline, each constant is
 * one object shared by the sources that include it.
 */
#pragma once
// The platform's file-attribute keys and file types, as FileManager reads
// and writes them in attribute dictionaries.

#include <string_view>

namespace platform {

inline constexpr std::string_view NSFileType = "NSFileType";
inline constexpr std::string_view NSFileSize = "NSFileSize";
inline constexpr std::string_view NSFileModificationDate = "NSFileModificationDate";
inline constexpr std::string_view NSFileReferenceCount = "NSFileReferenceCount";
// Present only for character and block devices.
inline constexpr std::string_view NSFileDeviceIdentifier = "NSFileDeviceIdentifier";
// Left out when the id has no known name. When attributes are applied, the account ID is used if
// both are given; the group keys work the same way.
inline constexpr std::string_view NSFileOwnerAccountName = "NSFileOwnerAccountName";
inline constexpr std::string_view NSFileGroupOwnerAccountName = "NSFileGroupOwnerAccountName";
// The low twelve mode bits, without the file type.
inline constexpr std::string_view NSFilePosixPermissions = "NSFilePosixPermissions";
inline constexpr std::string_view NSFileSystemNumber = "NSFileSystemNumber";
inline constexpr std::string_view NSFileSystemFileNumber = "NSFileSystemFileNumber";
inline constexpr std::string_view NSFileOwnerAccountID = "NSFileOwnerAccountID";
inline constexpr std::string_view NSFileGroupOwnerAccountID = "NSFileGroupOwnerAccountID";

inline constexpr std::string_view NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr std::string_view NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr std::string_view NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr std::string_view NSFileTypeSocket = "NSFileTypeSocket";
inline constexpr std::string_view NSFileTypeCharacterSpecial = "NSFileTypeCharacterSpecial";
inline constexpr std::string_view NSFileTypeBlockSpecial = "NSFileTypeBlockSpecial";
inline constexpr std::string_view NSFileTypeUnknown = "NSFileTypeUnknown"; // a FIFO, among others

} // namespace platform
