#include "repository/entity/certificado.h"

#include <QVariant>

#include <utility>

#include "repository/entity/detail/tamanho.h"
#include "repository/protecao_senha.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;

// The largest PKCS#12 stored: far past any certificate chain, well inside
// the column (MEDIUMBLOB) and a database packet.
constexpr std::size_t tamanho_maximo_pkcs12 = 1'048'576;

}  // namespace

certificado::certificado(const empresa& e) : idempresa_(e.get_id()) {}

bool certificado::salvar(TOVRA::Sql::Database& db, stack& s) {
  if (!detail::cabe<7>(dados_pkcs12_.size(), tamanho_maximo_pkcs12, "dados_pkcs12", s)) return false;
  const auto chave = protecao_senha::ler_chave(protecao_senha::caminho_chave(), s);
  if (!chave) return false;
  const std::string protegida = protecao_senha::proteger(*chave, senha_, s);
  if (s.failed()) return false;
  const TOVRA::Sql::ByteVector dados(dados_pkcs12_.begin(), dados_pkcs12_.end());

  if (id_ != 0) {
    auto st = db.prepare(
        QStringLiteral("UPDATE certificado SET senha = :senhaCert, dados_pkcs12 = :dadosCert WHERE id = :id"), s);
    if (s.failed()) return false;
    if (!st.bindValue(QStringLiteral(":id"), Value(id_), s) ||
        !st.bindValue(QStringLiteral(":senhaCert"), Value(protegida), s) ||
        !st.bindValue(QStringLiteral(":dadosCert"), Value(dados), s)) {
      return false;
    }
    st.execute(s);
    if (s.failed()) return false;
    senha_em_claro_ = false;
    return true;
  }

  auto st = db.prepare(
      QStringLiteral("INSERT INTO certificado (idempresa, senha, dados_pkcs12) VALUES (:idempresa, :senha, :dados)"),
      s);
  if (s.failed()) return false;
  if (!st.bindValue(QStringLiteral(":idempresa"), Value(idempresa_), s) ||
      !st.bindValue(QStringLiteral(":senha"), Value(protegida), s) ||
      !st.bindValue(QStringLiteral(":dados"), Value(dados), s)) {
    return false;
  }
  auto result = st.execute(s);
  if (s.failed()) return false;
  id_ = result.lastInsertId();
  senha_em_claro_ = false;
  return true;
}

optional<certificado> certificado::obter_por_empresa(TOVRA::Sql::Database& db, const empresa& e, stack& s) {
  auto result = db.exec(QStringLiteral("SELECT id, idempresa, senha, dados_pkcs12 FROM certificado WHERE idempresa = "
                                       "%1 ORDER BY id DESC LIMIT 1")
                            .arg(e.get_id()),
                        s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row(), s);
}

optional<certificado> certificado::from_row(const TOVRA::Sql::Row& row, stack& s) {
  certificado c;
  c.id_ = row.value(QStringLiteral("id")).toULongLong();
  c.idempresa_ = row.value(QStringLiteral("idempresa")).toULongLong();
  const QByteArray senha = row.value(QStringLiteral("senha")).toString().toUtf8();
  const std::string_view armazenada(senha.constData(), static_cast<std::size_t>(senha.size()));
  if (protecao_senha::protegida(armazenada)) {
    const auto chave = protecao_senha::ler_chave(protecao_senha::caminho_chave(), s);
    if (!chave) return {};
    auto clara = protecao_senha::decifrar(*chave, armazenada, s);
    if (!clara) return {};
    c.senha_ = std::move(*clara);
  } else {
    c.senha_ = std::string(armazenada);
    c.senha_em_claro_ = true;
  }
  const QVariant dados = row.value(QStringLiteral("dados_pkcs12"));
  if (dados.canConvert<TOVRA::Sql::ByteVector>()) {
    const auto bytes = dados.value<TOVRA::Sql::ByteVector>();
    c.dados_pkcs12_ = velk::core::v6::byte_array(bytes.data(), bytes.size());
  } else {
    const QByteArray bytes = dados.toByteArray();
    c.dados_pkcs12_ = velk::core::v6::byte_array(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return c;
}

}  // namespace tovra::repository::entity
