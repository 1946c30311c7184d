// The central opam repository of the test builds of velq and with-velq that
// run the real scripts: a local git repository made by the tests, in place
// of the network address of the programs users get.
#include "runtime/lib/init_system.hpp"

namespace init_system {

std::string opam_repository_url() {
  return "git+file://" VELQ_LOCAL_OPAM_REPOSITORIES "/default#main";
}

}  // namespace init_system
