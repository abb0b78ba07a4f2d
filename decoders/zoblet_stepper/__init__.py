##
## zoblet-dio's sigrok decoders. MIT License, as the rest of zoblet-dio.
##

'''
The phase lines of zoblet-dio's stepper motor board: its sequencer knows a
cycle of seven phase patterns on PA0-PA7 (0x37, 0x36, 0x2E, 0x26, 0x25, 0x24,
0x3C), with PA2 and PA5 as the bridge's two enables. A pattern that follows
the phase the rotor holds is one step clockwise, one that precedes it a step
counter-clockwise; a jump to any other phase, or a pattern outside the cycle,
is a step the rotor cannot follow: a missed step. While either enable is low
the motor is released and keeps its phase. Before the first pattern the
rotor's phase is not known: the first one only pulls the rotor into it.

Shows each step with its direction and the position since the record's start,
the rate from one step to the next, each run of steps in one direction with
its count and mean rate (ended by a reversal, a release, a missed step or a
standstill of 250 ms), and missed steps as warnings.

On the stepper board (CN1): P0-P7 = CN1_PA0-CN1_PA7; P6 and P7, which the
board leaves unconnected, may be left out.
'''

from .pd import Decoder
