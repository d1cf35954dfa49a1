# Upper-cases the text on the pasteboard.
# @ferrule.timeout 10

def runService(pbname)
  text = Pasteboard.readString(pbname, NSStringPboardType)
  return if text.nil?
  Pasteboard.declareTypes(pbname, [NSStringPboardType])
  Pasteboard.writeString(pbname, NSStringPboardType, text.upcase)
end
