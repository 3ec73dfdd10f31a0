#pragma once

#include <string>

namespace tovra::test::xmldsig {

// Verifies the enveloped signature of the NFe/evento in the XML text with
// xmlsec against the PEM certificate; false with a reason otherwise.
bool verificar(const std::string& xml, const std::string& certificado_pem, const char* elemento_id,
               std::string& motivo);

}  // namespace tovra::test::xmldsig
