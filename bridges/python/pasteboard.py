"""Reads and writes of a named pasteboard, done in this process. A read of a
type the pasteboard does not list answers None; writes do not declare the
type first (declare_types does) and do not report a refused value."""

from _ferrule import (
    pasteboard_get_types as get_types,
    pasteboard_declare_types as declare_types,
    pasteboard_read_data as read_data,
    pasteboard_write_data as write_data,
    pasteboard_read_string as read_string,
    pasteboard_write_string as write_string,
    pasteboard_read_plist as read_array,
    pasteboard_write_plist as write_array,
)

# A property list of any kind goes through either pair of names.
read_hash = read_array
write_hash = write_array

# The Ruby bridge's names, for scripts written after its examples.
getTypes = get_types
declareTypes = declare_types
readData = read_data
writeData = write_data
readString = read_string
writeString = write_string
readArray = read_array
writeArray = write_array
readHash = read_hash
writeHash = write_hash
