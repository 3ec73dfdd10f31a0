#pragma once

#include "velk/core/variant.h"
#include "velk/erp/fiscal/icms_monofasico.h"
#include "velk/erp/fiscal/icms_normal.h"
#include "velk/erp/fiscal/icms_simples_nacional.h"
#include "velk/erp/fiscal/issqn.h"

namespace velk::erp::v10::fiscal {

// ICMS of an item: exactly one situation group. The order of the alternatives
// is part of the kanten wire format and must not change.
using grupo_icms = core::v6::variant<
    grupo_tributacao_icms_00, grupo_tributacao_icms_10, grupo_tributacao_icms_20, grupo_tributacao_icms_30,
    grupo_tributacao_icms_40, grupo_tributacao_icms_51, grupo_tributacao_icms_60, grupo_tributacao_icms_70,
    grupo_tributacao_icms_90, grupo_tributacao_icms_101, grupo_tributacao_icms_102, grupo_tributacao_icms_201,
    grupo_tributacao_icms_202, grupo_tributacao_icms_500, grupo_tributacao_icms_900, grupo_repasse_icms_st,
    grupo_tributacao_icms_02, grupo_tributacao_icms_15, grupo_tributacao_icms_53, grupo_tributacao_icms_61>;

// Tax situation of an item: ICMS for goods (0) or ISSQN for a service (1).
using tributacao = core::v6::variant<grupo_icms, issqn>;

}  // namespace velk::erp::v10::fiscal
