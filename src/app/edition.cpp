// The program's identity, from the edition the build was made for.
#include "runtime/shell/program.h"

const rt::shell::ProgramIdentity rt::shell::kProgram = {LUMO_PRODUCT, LUMO_APP_ID, LUMO_EXECUTABLE, LUMO_VERSION,
                                                     LUMO_SITE_PORT_VARIABLE};
