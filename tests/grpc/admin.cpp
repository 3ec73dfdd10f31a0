#include "admin.h"

#include "velk/core/result.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::cancelamento {

namespace {
void capturar(bool ligado) {
  velk::core::v6::result::stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, ligado, s);
  velk::log::v6::capturing::clear();
}
}  // namespace

app::grpc::server* admin::servidor_ = nullptr;
std::uint16_t admin::porta_ = 0;

void admin::SetUpTestSuite() {
  mundo::obter();
  servidor_ = new app::grpc::server(tovra::configuration::type::service::endpoint{0, 4, "127.0.0.1"},
                                    std::make_unique<app::grpc::service::service_manager>());
  auto p = servidor_->start();
  ASSERT_TRUE(p.has_value());
  porta_ = p.value();
}

void admin::TearDownTestSuite() {
  delete servidor_;
  servidor_ = nullptr;
}

void admin::SetUp() {
  m.sefaz().limpar_regras();
  m.executar("DELETE FROM standby");
  capturar(true);
}

void admin::TearDown() {
  capturar(false);
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

std::vector<velk::log::v6::record> admin::linhas(const std::string& mensagem) {
  std::vector<velk::log::v6::record> out;
  for (auto& r : velk::log::v6::capturing::get_records())
    if (r.message == mensagem) out.push_back(r);
  return out;
}

std::string admin::campo(const velk::log::v6::record& r, const std::string& nome) {
  for (const auto& f : r.fields)
    if (f.name == nome) return f.value;
  return "<ausente>";
}

bool admin::registrado(const std::string& texto) {
  for (const auto& r : velk::log::v6::capturing::get_records()) {
    if (r.message.find(texto) != std::string::npos) return true;
    for (const auto& f : r.fields)
      if (f.value.find(texto) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tovra::test::cancelamento
