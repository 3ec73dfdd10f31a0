#include "rejeicoes/programa.h"

int main(int argc, char** argv) { return tovra::rejeicoes_app::principal(argc, argv); }
