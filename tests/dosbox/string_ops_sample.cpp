// Every string instruction, then the two that take 32-bit addresses (the
// address-size prefix: ECX, ESI and EDI) and three that only look like a
// string instruction: the check must name the first ten and none of the
// rest.
asm(R"(
    .text
    rep movsb
    rep movsl
    movsw
    rep stosb
    stosl
    lodsb
    repne scasb
    repe cmpsb
    insb
    outsw
    addr32 rep movsb
    addr32 rep stosl
    movsbl %al, %eax
    movswl %ax, %eax
    movzbl %al, %eax
)");
