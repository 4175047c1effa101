// The shared JSON toolkit: strict parser with positions, typed readers, writers, nlohmann bridges.
#pragma once

#include "util/json_convert.h"
#include "util/json_error.h"
#include "util/json_parse.h"
#include "util/json_read.h"
#include "util/json_value.h"
#include "util/json_write.h"
