# Counts lines, words and characters of the text on the pasteboard.
# @ferrule.label Word Count
# @ferrule.timeout 10

def runService(pbname):
    text = pasteboard.read_string(pbname, NSStringPboardType) or ""
    summary = "%d lines, %d words, %d characters" % (len(text.splitlines()), len(text.split()), len(text))
    pasteboard.declare_types(pbname, [NSStringPboardType])
    pasteboard.write_string(pbname, NSStringPboardType, summary)
