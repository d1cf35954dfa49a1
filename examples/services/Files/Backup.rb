# Copies the files named on the pasteboard (one path a line) into a folder
# the user chooses, and reports what it did.
# @ferrule.timeout 120

def runService(pbname)
  paths = (Pasteboard.readString(pbname, NSStringPboardType) || "").split("\n").reject(&:empty?)
  if paths.empty?
    Panel.showInfo("Backup", "There are no files to back up.", nil, nil, nil)
    return
  end
  target = Panel.showDirOpen(Dir.home, false)
  return if target.nil? || target.empty?
  copied = paths.group_by { |p| File.dirname(p) }.count do |dir, files|
    Finder.copyFiles(files.map { |f| File.basename(f) }, dir, target.first)
  end
  Pasteboard.declareTypes(pbname, [NSStringPboardType])
  Pasteboard.writeString(pbname, NSStringPboardType, "backed up #{paths.size} file(s) into #{target.first}")
end
