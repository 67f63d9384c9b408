// One ARMv7 instruction in an ARMv6 program: on an ARMv6 it is undefined and
// the probe dies of SIGILL; on a newer processor it ends with status 7. Its
// build attributes stay ARMv6, as the instruction is given as a word.
int main() {
  int status = 0;
  // movw r0, #7
  asm volatile(".inst 0xe3000007\n\tmov %0, r0" : "=r"(status) : : "r0");
  return status;
}
