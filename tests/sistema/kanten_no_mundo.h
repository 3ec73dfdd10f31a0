#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kanten/processo/mundo.h"
#include "servidor_no_mundo.h"
#include "support/sefaz/sefaz_double.h"

namespace tovra::test::sistema {

// A whole-system test spoken to through the real program's kanten front
// end at the newest protocol, each request on a connection of its own.
class kanten_no_mundo : public cancelamento::servidor_no_mundo {
 protected:
  std::string empresa() const { return m.cnpj.to_string(); }

  kanten_client conectar() {
    auto c = kanten_client::conectar(servidor_->porta_kanten());
    EXPECT_TRUE(c.has_value());
    if (!c) return kanten_client::adotar(-1);
    EXPECT_TRUE(c->handshake(kanten::versao_mais_nova));
    return std::move(*c);
  }

  std::optional<kanten::resposta> pedir(const network::kanten::message& pedido) {
    auto c = conectar();
    return kanten::trocar(c, pedido, kanten::versao_mais_nova, std::chrono::milliseconds(60000));
  }

  // One request on a connection of its own, answered on another thread.
  std::future<std::optional<kanten::resposta>> em_paralelo(network::kanten::message pedido) {
    return std::async(std::launch::async, [this, pedido = std::move(pedido)] { return pedir(pedido); });
  }

  // The registration date of the key's cancellation as the double answered
  // it (the answer stored beside the row), on the company's wall-clock.
  std::pair<QDate, QTime> registro_do_cancelamento(const std::string& k) {
    const std::string xml = m.xml_guardado("xml_resposta_cancelamento", k);
    const auto inicio = xml.find("<dhRegEvento>");
    const auto fim = xml.find("</dhRegEvento>");
    EXPECT_TRUE(inicio != std::string::npos && fim != std::string::npos) << xml;
    if (inicio == std::string::npos || fim == std::string::npos) return {};
    const auto texto = xml.substr(inicio + 13, fim - inicio - 13);
    const QDateTime dh = QDateTime::fromString(QString::fromStdString(texto), Qt::ISODate);
    EXPECT_TRUE(dh.isValid()) << texto;
    const QDateTime parede = dh.toOffsetFromUtc(cancelamento::mundo::fuso);
    return {parede.date(), parede.time()};
  }

  // The statuses the double answered the key's requests of the service with.
  std::vector<int> respondidas(sefaz::servico servico, const std::string& k) {
    std::vector<int> r;
    for (const auto& q : m.sefaz().requisicoes())
      if (q.servico == servico && q.conteudo.find(k) != std::string::npos) r.push_back(q.codigo_status);
    return r;
  }
};

}  // namespace tovra::test::sistema
