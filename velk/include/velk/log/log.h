#pragma once

#include "velk/log/backend.h"
#include "velk/log/category.h"
#include "velk/log/level.h"
#include "velk/log/logger.h"
#include "velk/log/record.h"
#include "velk/log/result_category.h"
#include "velk/log/rules.h"
#include "velk/log/version.h"
