// The quote file converter.
#pragma once

int QuotecnvMain();
