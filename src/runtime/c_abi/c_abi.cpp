/*
 * Translates the operating system and processor names probed at build time into an ABI name and
 * into the members of three enumerations. Two tables hold one row per name and one column per
 * version; the public functions differ only in the column they select. An ABI lookup first
 * composes the name from both probed parts and then searches for it, while an operating system is
 * searched for directly. Failures come back as errors, never as the `Unknown_` members.
 */
#include "runtime/c_abi/c_abi.hpp"

#include <optional>
#include <string_view>

#include "runtime/c_abi/c_abi_target.hpp"

namespace velq_c_probe::c_abi {
namespace {

// A name and its member in each version's enumeration, if it has one.
template <class E1, class E2, class E3>
struct Row {
  std::string_view name;
  std::optional<E1> in_v1;
  std::optional<E2> in_v2;
  std::optional<E3> in_v3;
};
using Abi_row = Row<v1::Abi, v2::Abi, v3::Abi>;
using Os_row = Row<v1::Os, v2::Os, v3::Os>;

// Also the list of supported targets, since `abi_name_of` accepts a name only if it has a row
// here. A new target needs a row in this table and its operating system in the next one.
// `Linux_arm32v6` has no row, so no lookup yields it.
constexpr Abi_row abi_rows[] = {
    {"android_arm64v8a", v1::Abi::Android_arm64v8a, v2::Abi::Android_arm64v8a,
     v3::Abi::Android_arm64v8a},
    {"android_arm32v7a", v1::Abi::Android_arm32v7a, v2::Abi::Android_arm32v7a,
     v3::Abi::Android_arm32v7a},
    {"android_x86", v1::Abi::Android_x86, v2::Abi::Android_x86, v3::Abi::Android_x86},
    {"android_x86_64", v1::Abi::Android_x86_64, v2::Abi::Android_x86_64, v3::Abi::Android_x86_64},
    {"darwin_arm64", v1::Abi::Darwin_arm64, v2::Abi::Darwin_arm64, v3::Abi::Darwin_arm64},
    {"darwin_x86_64", v1::Abi::Darwin_x86_64, v2::Abi::Darwin_x86_64, v3::Abi::Darwin_x86_64},
    {"dragonfly_x86_64", std::nullopt, std::nullopt, v3::Abi::DragonFly_x86_64},
    {"freebsd_x86_64", std::nullopt, std::nullopt, v3::Abi::FreeBSD_x86_64},
    {"linux_arm64", v1::Abi::Linux_arm64, v2::Abi::Linux_arm64, v3::Abi::Linux_arm64},
    {"linux_arm32v7", v1::Abi::Linux_arm32v7, v2::Abi::Linux_arm32v7, v3::Abi::Linux_arm32v7},
    {"linux_ppc64", std::nullopt, std::nullopt, v3::Abi::Linux_ppc64},
    {"linux_riscv64", std::nullopt, std::nullopt, v3::Abi::Linux_riscv64},
    {"linux_s390x", std::nullopt, std::nullopt, v3::Abi::Linux_s390x},
    {"linux_x86", v1::Abi::Linux_x86, v2::Abi::Linux_x86, v3::Abi::Linux_x86},
    {"linux_x86_64", v1::Abi::Linux_x86_64, v2::Abi::Linux_x86_64, v3::Abi::Linux_x86_64},
    {"netbsd_x86_64", std::nullopt, std::nullopt, v3::Abi::NetBSD_x86_64},
    {"openbsd_x86_64", std::nullopt, std::nullopt, v3::Abi::OpenBSD_x86_64},
    {"windows_x86_64", v1::Abi::Windows_x86_64, v2::Abi::Windows_x86_64, v3::Abi::Windows_x86_64},
    {"windows_x86", v1::Abi::Windows_x86, v2::Abi::Windows_x86, v3::Abi::Windows_x86},
    {"windows_arm64", v1::Abi::Windows_arm64, v2::Abi::Windows_arm64, v3::Abi::Windows_arm64},
    {"windows_arm32", v1::Abi::Windows_arm32, v2::Abi::Windows_arm32, v3::Abi::Windows_arm32},
};

// `darwin` maps to the member called `OSX`. `freebsd` has a member from V2 on, `dragonfly`,
// `netbsd` and `openbsd` only in V3.
constexpr Os_row os_rows[] = {
    {"android", v1::Os::Android, v2::Os::Android, v3::Os::Android},
    {"darwin", v1::Os::OSX, v2::Os::OSX, v3::Os::OSX},
    {"dragonfly", std::nullopt, std::nullopt, v3::Os::DragonFly},
    {"freebsd", std::nullopt, v2::Os::FreeBSD, v3::Os::FreeBSD},
    {"linux", v1::Os::Linux, v2::Os::Linux, v3::Os::Linux},
    {"netbsd", std::nullopt, std::nullopt, v3::Os::NetBSD},
    {"openbsd", std::nullopt, std::nullopt, v3::Os::OpenBSD},
    {"windows", v1::Os::Windows, v2::Os::Windows, v3::Os::Windows},
};

// The ARM names carry the instruction set version the platform requires.
std::string_view arch_suffix(std::string_view os, std::string_view arch) {
  // The suffix depends on both parts: `arm64` becomes `arm64v8a` on Android but stays `arm64` on
  // Linux.
  if (os == "android" && arch == "arm64") return "arm64v8a";
  if (os == "android" && arch == "arm32") return "arm32v7a";
  if (os == "linux" && arch == "arm32") return "arm32v7";
  // Unknown processors pass through unchanged as well; the table search in `abi_name_of` rejects
  // them. The view may refer to the caller's text, so it must not outlive it.
  return arch;
}

// The array is taken by reference so that its length is deduced. The pointer returned leads into
// that table and stays valid because the tables are static.
template <class Row, std::size_t N>
base::Result<const Row*> probed_row(const Row (&rows)[N], std::string_view name,
                                    std::string_view what) {
  for (const auto& row : rows)
    if (row.name == name) return &row;
  return base::failf("The target {} {} is not known", what, name);
}

// The probed target's member in one version's enumeration.
template <class Row, std::size_t N, class T>
base::Result<T> member_of(const Row (&rows)[N], std::string_view name, std::string_view what,
                          std::optional<T> Row::*member, std::string_view version) {
  const Row* row = VELQ_TRY(probed_row(rows, name, what));
  // The member pointer selects the version's column. A name without a row has already failed
  // above, so this separates a known name that the version lacks: `dragonfly` in V1 gives the
  // error below.
  if (row->*member) return *(row->*member);
  return base::failf("The target {} {} has no member in the {} enumeration", what, name, version);
}

// The enumeration type is deduced from the column, so `&Os_row::in_v1` yields a `v1::Os`.
template <class T>
base::Result<T> os_member(std::optional<T> Os_row::*member, std::string_view version) {
  return member_of(os_rows, probed::os, "operating system", member, version);
}

template <class T>
base::Result<T> abi_member(std::optional<T> Abi_row::*member, std::string_view version) {
  // An unsupported pair ends here with the "not supported" error. A name that passes is known to
  // have a row, so the search that follows can fail only for a missing member.
  auto name = VELQ_TRY(abi_name_of(probed::os, probed::arch));
  return member_of(abi_rows, name, "ABI", member, version);
}

}  // namespace

// `linux` and `arm32` give `linux_arm32v7`, which has a row. `darwin` and `x86` give `darwin_x86`,
// which has none, so the result is an error.
base::Result<std::string> abi_name_of(std::string_view os, std::string_view arch) {
  std::string name = std::string(os) + "_" + std::string(arch_suffix(os, arch));
  for (const auto& row : abi_rows)
    if (row.name == name) return name;
  return base::failf("The target operating system {} on the processor {} is not supported", os,
                     arch);
}

namespace v1 {
base::Result<Os> get_os() { return os_member(&Os_row::in_v1, "V1"); }
base::Result<Abi> get_abi() { return abi_member(&Abi_row::in_v1, "V1"); }
// The name does not depend on the version: a target without a V1 member still has its name here.
base::Result<std::string> get_abi_name() { return abi_name_of(probed::os, probed::arch); }
}  // namespace v1

namespace v2 {
base::Result<Os> get_os() { return os_member(&Os_row::in_v2, "V2"); }
base::Result<Abi> get_abi() { return abi_member(&Abi_row::in_v2, "V2"); }
base::Result<std::string> get_abi_name() { return abi_name_of(probed::os, probed::arch); }
}  // namespace v2

namespace v3 {
base::Result<Os> get_os() { return os_member(&Os_row::in_v3, "V3"); }
base::Result<Abi> get_abi() { return abi_member(&Abi_row::in_v3, "V3"); }
base::Result<std::string> get_abi_name() { return abi_name_of(probed::os, probed::arch); }
}  // namespace v3

}  // namespace velq_c_probe::c_abi
