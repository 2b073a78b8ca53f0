# BREAKER.COM, resident: it counts the DOS calls (INT 21h) of the program
# started after DOSTOOL ARM and, at the one ARM chose, puts Ctrl+C or
# Ctrl+Break into the keyboard as the BIOS does for the keys, so that DOS
# finds it at that call's own check for a break: moments of a run, chosen
# to the call. Or it pulls the plug there (kind P): QEMU's isa-debug-exit
# device ends the machine before DOS sees the call, with what DOS had
# written to the disk so far, and QEMU's status 3. The count stops at the program's exit, and the keyboard
# buffer is emptied at the next call, so that a key the program never
# took does not reach the shell. Its state lies at fixed offsets, which
# DOSTOOL reads and writes through the INT 21h vector.
    .code16
    .text
    .globl _start
_start:
    .byte 0xE9                      # a near jump, whatever the distance
    .word install - (_start + 3)
signature: .ascii "TOLMBRK"         # 103h
armed:     .byte 0                  # 10Ah: 1 armed, 2 counting the program's calls
count:     .long 0                  # 10Bh
target:    .long 0                  # 10Fh: the call to break at (0: none)
kind:      .byte 'C'                # 113h: C, B or P
ended:     .byte 0                  # 114h: the count has just stopped
commit_at: .long 0                  # 115h: the call that committed a file
break_at:  .long 0                  # 119h: the one that set the INT 23h vector
old21:     .long 0                  # 11Dh
first_commit: .long 0               # 121h: the first call that committed a file

handler:
    pushfw
    cmpb $0, %cs:ended
    je 1f
    movb $0, %cs:ended
    pushw %ds
    pushw %ax
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x1A, %ax                  # the BIOS buffer's head: tail := head
    movw %ax, 0x1C
    popw %ax
    popw %ds
1:  cmpb $1, %cs:armed
    jne 2f
    cmpb $0x4B, %ah                 # the program's start: counted from here
    jne 9f
    movb $2, %cs:armed
    jmp 9f
2:  cmpb $2, %cs:armed
    jne 9f
    addl $1, %cs:count
    cmpb $0x68, %ah
    jne 7f
    pushl %cs:count
    popl %cs:commit_at
    cmpl $0, %cs:first_commit
    jne 7f
    pushl %cs:count
    popl %cs:first_commit
7:  cmpw $0x2523, %ax
    jne 3f
    pushl %cs:count
    popl %cs:break_at
3:  cmpb $0x4C, %ah
    jne 4f
    movb $0, %cs:armed
    movb $1, %cs:ended
4:  pushl %eax
    movl %cs:count, %eax
    cmpl %cs:target, %eax
    popl %eax
    jne 9f
    cmpb $'P', %cs:kind
    jne 8f
    movb $1, %al
    outb %al, $0xF4
8:  pushw %ax
    pushw %cx
    movw $0x2E03, %cx               # Ctrl+C: scan code of C, character 3
    cmpb $'B', %cs:kind
    jne 5f
    xorw %cx, %cx                   # Ctrl+Break: 0000h, then INT 1Bh
5:  movb $0x05, %ah
    int $0x16
    cmpb $'B', %cs:kind
    jne 6f
    int $0x1B
6:  popw %cx
    popw %ax
9:  popfw
    ljmp *%cs:old21
resident_end:

install:
    movw $0x3521, %ax
    int $0x21
    cmpw $handler, %bx              # resident already
    je 1f
    movw %bx, old21
    movw %es, old21 + 2
    movw $0x2521, %ax
    movw $handler, %dx
    int $0x21
    movw $resident_end + 15, %dx
    shrw $4, %dx
    movw $0x3100, %ax
    int $0x21
1:  movw $0x4C00, %ax
    int $0x21
