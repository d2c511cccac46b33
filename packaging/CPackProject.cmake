# Read by cpack before it builds the package.
#
# The DEB generator finds the executables for dpkg-shlibdeps by the names `file` prints, in the
# C locale, where `file` writes the bytes of the main program's Japanese name as octal escapes
# that name no file. `-r` has it print them as they are. The generator searches for `file` only
# when this variable is unset.
find_program(korvane_file_program file REQUIRED)
set(FILE_EXECUTABLE ${korvane_file_program} -r)
