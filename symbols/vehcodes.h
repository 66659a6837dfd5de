// The car symbol maintenance utility.
#pragma once

int VehcodesMain();
