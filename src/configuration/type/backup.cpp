#include "configuration/type/backup.h"

#include "configuration/leitores.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace json = velk::json::v6;

core::expected<backup> backup::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::tovra_backup);
  if (!lido) return lido.get_error();
  const json::value& raiz = lido.value().documento.get_value();
  backup registro;
  auto externo = obter_booleano(caminho_raiz, "realizado_externamente", raiz);
  if (!externo) return externo.get_error();
  registro.realizado_externamente_ = externo.value();
  if (lido.value().versao > 1) {
    auto automatico = obter_booleano(caminho_raiz, "realizado_automaticamente", raiz);
    if (!automatico) return automatico.get_error();
    registro.realizado_automaticamente_ = automatico.value();
  }
  auto diretorio = obter_texto(caminho_raiz, "diretorio", raiz);
  if (!diretorio) return diretorio.get_error();
  registro.diretorio_ = std::move(diretorio.value());
  auto horarios = obter_lista_horarios(caminho_raiz, "horarios", raiz);
  if (!horarios) return horarios.get_error();
  registro.horarios_ = std::move(horarios.value());
  return registro;
}

core::expected<core::byte_array> backup::gerar(const backup& registro) {
  auto raiz = iniciar_objeto(2, kind::tovra_backup);
  if (!raiz) return raiz.get_error();
  raiz.value().set_value("realizado_externamente", como_booleano(registro.realizado_externamente_));
  raiz.value().set_value("realizado_automaticamente", como_booleano(registro.realizado_automaticamente_));
  raiz.value().set_value("diretorio", como_texto(registro.diretorio_));
  json::array horarios;
  for (const auto& h : registro.horarios_) {
    auto texto = escrever_texto(h);
    if (!texto) return texto.get_error();
    horarios.push_back(como_texto(std::move(texto.value())));
  }
  raiz.value().set_value("horarios", json::value{std::move(horarios)});
  return salvar(std::move(raiz.value()));
}

}  // namespace tovra::configuration::type
