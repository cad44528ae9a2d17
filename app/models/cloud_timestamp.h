#pragma once

// Cloud documents and records share one timestamp type (seconds and nanoseconds).
#include "platform/cloud/cloud_types.h"

using CloudTimestamp = quillora::platform::CloudTimestamp;
