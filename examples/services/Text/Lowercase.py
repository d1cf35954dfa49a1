# Lower-cases the text on the pasteboard.
# @ferrule.timeout 10

def runService(pbname):
    text = pasteboard.read_string(pbname, NSStringPboardType)
    if text is None:
        return
    pasteboard.declare_types(pbname, [NSStringPboardType])
    pasteboard.write_string(pbname, NSStringPboardType, text.lower())
