#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/estado.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

// Helpers shared by the event, voiding and query documents.
namespace velk::erp::v10::erfb::nfe::sefaz_data::eventos {

namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;
namespace core = velk::core::v6;

// Pushes requisicao_result_category code 1 and returns false.
bool invalido(res::stack& stack, std::string_view campo, std::string_view motivo);

// Text of the layout's TString: printable, no blanks at either end, no
// control characters; between minimo and maximo characters (UTF-8 aware).
bool texto_valido(std::string_view texto, std::size_t minimo, std::size_t maximo);

// Date-time of the layout (TDateTimeUTC): years 2000-2099, offset in whole
// hours from -11 to +12.
bool data_hora_valida(const core::datetime& dh);
std::string texto_data_hora(const core::datetime& dh);
std::string texto_data(const core::date& d);
// Reads a date-time; one without offset is read at offset 0.
bool ler_data_hora(std::string_view texto, core::datetime& dh);

// Decimal with exactly `casas` fraction digits, at most `inteiros` integer
// digits, not negative; false when the value does not fit.
bool texto_decimal(const core::decimal& valor, std::uint16_t casas, std::size_t inteiros, std::string& saida);
bool ler_decimal(std::string_view texto, core::decimal& valor);

// Protocol numbers have 15 or 17 digits.
bool protocolo_valido(std::uint64_t protocolo);
std::string texto_numero(std::uint64_t n);
bool ler_numero(std::string_view texto, std::uint64_t& n);

std::string texto_ambiente(ambiente a);
bool ler_ambiente(std::string_view texto, ambiente& a);

// A copy of the subtree without prefixes, declaring its namespace on the
// root: what a child taken out of a parsed document needs to stand alone.
xml::element isolar(const xml::element& e);
// The first element with that local name: the element itself, or
// depth-first below it (SOAP envelopes), at most a few levels down.
const xml::element* localizar(const xml::element& e, std::string_view nome);

// Required child text; pushes sefaz_data_result_category code 7 naming
// the path when missing.
bool filho_texto(const xml::element& e, std::string_view nome, std::string& saida, res::stack& stack);
// Optional child text.
bool filho_opcional(const xml::element& e, std::string_view nome, std::string& saida);
// A value that does not read: sefaz_data_result_category code 1.
bool mal_formado(res::stack& stack, const xml::element& e, std::string_view nome);

// An element holding one text child.
xml::element com_texto(const char* nome, std::string texto);

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::eventos
