# The order of the code: who may include and link whom. This file is the one
# place where it is written; cmake/CheckLayering.cmake (the `layering` test,
# every #include) and the configure step (every target's link line) read it.
#
# Each list runs from the bottom up. Code may use what is listed before it;
# names joined by a comma share a rank and may not use each other.

# The top-level folders. The checker and the server programs both build on
# the libraries and never on each other.
set(TROV_LIBRARIES platform calcbase elemcore "checker,servers")

# The folders inside each library, bottom first. Files directly in a library's
# folder are its root: root headers (Export.h, shared templates) include none
# of the library's folders and every folder may include them; root sources
# (the string table) may include any folder. Folders not named here are an
# error, so that a new one is placed in the order when it is made.
#
# platform: automation objects (CCmdTarget) and dispatch maps build on the
# core types; the user-interface services need only the core; qt/ implements
# the services with windows.
set(TROV_FOLDERS_platform core ui automation qt)
# calcbase: the band managers format frequencies with the numerics.
set(TROV_FOLDERS_calcbase numerics bands)
# elemcore: the typed values and the variant plumbing come first because the
# element tree's automation interface converts its arguments with them; data
# objects are trees of elements with typed attributes; the solvers work on
# data functions; the proxies wrap the host's objects and copy them into data
# functions; views/ shows elements and data in windows; tool/ is the
# command-line program over the library.
set(TROV_FOLDERS_elemcore values tree data "solvers,proxies" "views,tool")
# checker: its resources (the one string table) at the bottom, then the two
# automation clients and the document (settings records, the ".trov" file and
# its JSON form, which needs neither client), the window-free application core
# over them, the checks, the command-line program, the settings dialogs, and
# the application window on top, which opens the dialogs and runs the command
# line without a display.
set(TROV_FOLDERS_checker resources "host,spreadsheet,document" core checks cli dialogs shell)
# servers: one program per folder, none using another.
set(TROV_FOLDERS_servers "automation-host,host,spreadsheet")

# Folders whose code may include Qt headers and whose targets may link Qt.
# Everything else, and every target that links anything of these folders, is
# window-free.
set(TROV_QT_FOLDERS platform/qt elemcore/views checker/shell checker/dialogs)

# Inside every folder, tests/ and bench/ (at any depth) hold test code of that
# folder: it may include the folder, what lies below it, and the testsupport/
# folders of its library and of lower libraries. A library's testsupport/
# holds helpers shared by its tests: it may include anything of its library
# and lower, and only test code may include it.
