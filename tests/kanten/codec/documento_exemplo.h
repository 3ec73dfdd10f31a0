#pragma once

#include "velk/erp/fiscal/nota_fiscal.h"

// A document with every group and list filled, one item per ICMS
// alternative; with_issqn adds a service item (its tax situation has no
// form below protocol index 19).
velk::erp::v10::fiscal::nota_fiscal documento_exemplo(bool com_issqn = false);

// An item carrying the given tax situation and every optional group.
velk::erp::v10::fiscal::produto item_exemplo(velk::erp::v10::fiscal::tributacao tributacao);

// One value of every ICMS alternative, sub-groups filled.
std::vector<velk::erp::v10::fiscal::grupo_icms> grupos_icms_exemplo();
