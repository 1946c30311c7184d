// The operating system and ABI that this program was compiled for, fixed at
// build time. Three versions of the enumerations exist; a caller names the
// version whose enumeration it uses. None of them fails for a known target.
#pragma once

#include <string>
#include <string_view>

#include "common/base/result.hpp"

namespace velq_c_probe::c_abi {

namespace v1 {
enum class Os { Unknown_os, Android, IOS, Linux, Windows, OSX };
enum class Abi {
  Unknown_abi,
  Android_arm64v8a,
  Android_arm32v7a,
  Android_x86,
  Android_x86_64,
  Darwin_arm64,
  Darwin_x86_64,
  Linux_arm64,
  Linux_arm32v7,
  Linux_x86_64,
  Windows_x86_64,
  Windows_x86,
  Windows_arm64,
  Windows_arm32,
  Linux_x86,
};
base::Result<Os> get_os();
base::Result<Abi> get_abi();
base::Result<std::string> get_abi_name();
}  // namespace v1

namespace v2 {
enum class Os { Unknown_os, Android, IOS, Linux, Windows, OSX, FreeBSD };
enum class Abi {
  Unknown_abi,
  Android_arm64v8a,
  Android_arm32v7a,
  Android_x86,
  Android_x86_64,
  Darwin_arm64,
  Darwin_x86_64,
  Linux_arm64,
  Linux_arm32v6,
  Linux_arm32v7,
  Linux_x86_64,
  Windows_x86_64,
  Windows_x86,
  Windows_arm64,
  Windows_arm32,
  Linux_x86,
};
base::Result<Os> get_os();
base::Result<Abi> get_abi();
base::Result<std::string> get_abi_name();
}  // namespace v2

namespace v3 {
enum class Os {
  Unknown_os,
  Android,
  DragonFly,
  FreeBSD,
  IOS,
  Linux,
  NetBSD,
  OpenBSD,
  OSX,
  Windows,
};
enum class Abi {
  Unknown_abi,
  Android_arm64v8a,
  Android_arm32v7a,
  Android_x86,
  Android_x86_64,
  Darwin_arm64,
  Darwin_x86_64,
  DragonFly_x86_64,
  FreeBSD_x86_64,
  Linux_arm64,
  Linux_arm32v6,
  Linux_arm32v7,
  Linux_ppc64,
  Linux_riscv64,
  Linux_s390x,
  Linux_x86,
  Linux_x86_64,
  NetBSD_x86_64,
  OpenBSD_x86_64,
  Windows_x86_64,
  Windows_x86,
  Windows_arm64,
  Windows_arm32,
};
base::Result<Os> get_os();
base::Result<Abi> get_abi();
base::Result<std::string> get_abi_name();
}  // namespace v3

// The ABI name of a probed operating system and processor ("windows" and
// "x86_64" give "windows_x86_64"); none for a pair that no version knows.
base::Result<std::string> abi_name_of(std::string_view os, std::string_view arch);

}  // namespace velq_c_probe::c_abi
