((PATH_COMPILER "C:\\Program Files\\Microsoft Visual Studio\\2022\\BuildTools\\VC\\Tools\\MSVC\\14.38.33130\\bin\\HostX64\\x64")
 (INCLUDE "C:\\Program Files (x86)\\Windows Kits\\10\\include\\10.0.22621.0\\ucrt")
 (VSCMD_ARG_TGT_ARCH x64))
