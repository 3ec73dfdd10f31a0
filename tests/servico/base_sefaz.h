#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "support/mariadb.h"
#include "support/sefaz/sefaz_double.h"

// The pieces every service test world with a SEFAZ double shares; each
// failure throws, as the worlds are built before any test runs.
namespace tovra::test::servico {

// Both schemas created in the two fresh databases, which become the ones the
// thread connections open.
void criar_bases(const fresh_database& principal, const fresh_database& xml);

// The double, on the default test authority (so the company certificates it
// issues are accepted), its CA written as share/sefaz-ca.pem.
std::unique_ptr<sefaz::sefaz_double> iniciar_duplo(const std::string& schemas_dir, const std::filesystem::path& raiz);

// The state registry from `ufs` and the web-service registry with the double's
// addresses under each authoriser named, with the national environment AN.
void carregar_registros(const sefaz::sefaz_double& duplo, std::string_view ufs,
                        std::initializer_list<const char*> autorizadores = {"SP"});

}  // namespace tovra::test::servico
