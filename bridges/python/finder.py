"""File operations performed by the host. Each answers True or False; an
empty file list is done at once, an empty directory, URL or application
name fails at once, and a host that cannot be reached answers False."""

from _ferrule import (
    finder_select_file as select_file,
    finder_open_file as open_file,
    finder_open_url as open_url,
    finder_move_files as move_files,
    finder_copy_files as copy_files,
    finder_recycle_files as recycle_files,
    finder_delete_files as delete_files,
    finder_launch_application as launch_application,
)

# The Ruby bridge's names, for scripts written after its examples.
selectFile = select_file
openFile = open_file
openURL = open_url
moveFiles = move_files
copyFiles = copy_files
recycleFiles = recycle_files
deleteFiles = delete_files
launchApplication = launch_application
