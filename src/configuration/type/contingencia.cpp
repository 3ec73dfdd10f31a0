#include "configuration/type/contingencia.h"

#include "configuration/leitores.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace json = velk::json::v6;

namespace {

core::expected<core::optional<std::string>> obter_nome(std::string_view nome, const json::value& raiz) {
  auto membro = obter_membro_opcional(caminho_raiz, nome, raiz);
  if (!membro) return membro.get_error();
  if (membro.value() == nullptr) return core::optional<std::string>{};
  auto texto = converter_texto(caminho_membro(caminho_raiz, nome), *membro.value());
  if (!texto) return texto.get_error();
  return core::optional<std::string>{std::move(texto.value())};
}

}  // namespace

void contingencia::juntar(const contingencia& outro) {
  if (outro.ambiente_nacional_.has_value()) ambiente_nacional_ = outro.ambiente_nacional_;
  if (outro.contingencia_svc_an_.has_value()) contingencia_svc_an_ = outro.contingencia_svc_an_;
  if (outro.contingencia_svc_rs_.has_value()) contingencia_svc_rs_ = outro.contingencia_svc_rs_;
}

core::expected<contingencia> contingencia::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::tovra_contingencia, {1});
  if (!lido) return lido.get_error();
  const json::value& raiz = lido.value().documento.get_value();
  contingencia registro;
  auto nacional = obter_nome("ambiente_nacional", raiz);
  if (!nacional) return nacional.get_error();
  auto an = obter_nome("contingencia_svc_an", raiz);
  if (!an) return an.get_error();
  auto rs = obter_nome("contingencia_svc_rs", raiz);
  if (!rs) return rs.get_error();
  registro.ambiente_nacional_ = std::move(nacional.value());
  registro.contingencia_svc_an_ = std::move(an.value());
  registro.contingencia_svc_rs_ = std::move(rs.value());
  return registro;
}

core::expected<core::byte_array> contingencia::gerar(const contingencia& registro) {
  auto raiz = iniciar_objeto(1, kind::tovra_contingencia);
  if (!raiz) return raiz.get_error();
  if (registro.ambiente_nacional_.has_value())
    raiz.value().set_value("ambiente_nacional", como_texto(*registro.ambiente_nacional_));
  if (registro.contingencia_svc_an_.has_value())
    raiz.value().set_value("contingencia_svc_an", como_texto(*registro.contingencia_svc_an_));
  if (registro.contingencia_svc_rs_.has_value())
    raiz.value().set_value("contingencia_svc_rs", como_texto(*registro.contingencia_svc_rs_));
  return salvar(std::move(raiz.value()));
}

}  // namespace tovra::configuration::type
