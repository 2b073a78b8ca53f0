// Every string instruction, and three that only look like one: the check
// for string instructions must name the first eleven and none of the rest.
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
    movsbl %al, %eax
    movswl %ax, %eax
    movzbl %al, %eax
)");
