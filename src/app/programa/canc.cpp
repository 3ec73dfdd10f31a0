#include "app/programa/canc.h"

#include "app/log/categorias.h"
#include "velk/log/logger.h"

namespace tovra::app::canc {

// The cancellation subsystem is not part of this build: the mode says so and
// fails instead of pretending to work.
int main() {
    velk::log::v6::error(log::categoria::canc_serverservice,
                         "TovraCanc não faz parte desta compilação; nada a executar")
        << velk::log::v6::flush;
    return 1;
}

}  // namespace tovra::app::canc
