#include "readings/dice/Oracle.h"

// Each sentence at most 110 characters, plain ASCII.
const std::array<const char *, 16> OracleSentences = {{
    /*  3 */ "Let go of your worries: good news is on its way.",
    /*  4 */ "Unpleasant news or bad luck is coming, but you will find a way out.",
    /*  5 */ "Happiness comes in an unexpected way. Be ready to change something you believe about yourself.",
    /*  6 */ "A loss is possible. Take good care of your money.",
    /*  7 */ "Someone may be gossiping about you. Watch your conduct.",
    /*  8 */ "A secret will come out, and you may wish it had stayed hidden.",
    /*  9 */ "Unexpected happiness in love! Look for new chances in a familiar situation.",
    /* 10 */ "A happy new beginning awaits. Be ready to put your energy into it.",
    /* 11 */ "Something is changing. An ending makes room for a new beginning.",
    /* 12 */ "Seek good advice before plunging into anything new; let someone with experience guide you.",
    /* 13 */ "If thirteen is your lucky number, good news is coming. If not, take this as a warning.",
    /* 14 */ "A good friend will help you improve your situation.",
    /* 15 */ "Keep away from anything unethical. There is a better way to reach the right end.",
    /* 16 */ "Expect a pleasant outing.",
    /* 17 */ "Do not resist the unexpected. Changed plans will bring excellent results.",
    /* 18 */ "Harmony, happiness, success -- your wish comes true!",
}};
