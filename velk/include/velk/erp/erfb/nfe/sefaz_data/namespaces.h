#pragma once

namespace velk::erp::v10::erfb::nfe {

inline constexpr const char* namespace_nfe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* namespace_xmldsig = "http://www.w3.org/2000/09/xmldsig#";

}  // namespace velk::erp::v10::erfb::nfe
