((PATH_COMPILER /usr/lib/msvc/bin) (PATH_COMPILER /second) (VSINSTALLDIR "C:\\VS\\"))
