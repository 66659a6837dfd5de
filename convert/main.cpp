// quotecnv: converts the stored quotes file to the new record size.
#include "convert/quotecnv.h"
#include "toolkit/program.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, {"quotecnv", "Converts the stored quotes file QUOTES-2.AUT to 570-byte records."},
                      QuotecnvMain);
}
