##
## zoblet-dio's sigrok decoders. MIT License, as the rest of zoblet-dio.
##

import sigrokdecode as srd

ROWS = 5
COLUMNS = 5

# The keys at the crossings of the matrix: column line (PB bit), row line (PA bit), legend.
KEYS = (
    (1, 4, '1'), (1, 3, '2'), (1, 2, '3'), (1, 1, 'SHIFT'), (1, 0, 'ENTER'),
    (0, 4, '.'), (0, 3, '0'), (0, 2, 'SP'), (0, 1, 'BS'),
    (2, 4, '4'), (2, 3, '5'), (2, 2, '6'), (2, 1, '*'), (2, 0, '[->'),
    (3, 4, '7'), (3, 3, '8'), (3, 2, '9'), (3, 1, 'ESC'), (3, 0, '[<-'),
    (4, 4, 'F1'), (4, 3, 'F2'), (4, 2, 'F3'), (4, 1, 'F4'), (4, 0, 'F5'),
)

class Ann:
    SCAN, DOWN, UP, HELD, WARNING = range(5)

def lines(prefix, bits):
    return ' '.join('%s%d' % (prefix, bit) for bit in range(8) if bits >> bit & 1)

class Decoder(srd.Decoder):
    api_version = 3
    id = 'zoblet_keypad'
    name = 'Keypad matrix'
    longname = 'Key matrix scan (zoblet-dio keypad board)'
    desc = 'Keys held on a 5 x 5 key matrix, from the column driven and the rows read.'
    license = 'mit'
    inputs = ['logic']
    outputs = []
    tags = ['Util']
    channels = tuple({'id': 'r%d' % row, 'name': 'R%d' % row, 'desc': 'Row line PA%d' % row}
                     for row in range(ROWS)) + \
               tuple({'id': 'c%d' % column, 'name': 'C%d' % column, 'desc': 'Column line PB%d' % column}
                     for column in range(COLUMNS))
    annotations = (
        ('scan', 'Column scanned'),
        ('down', 'Key down'),
        ('up', 'Key up'),
        ('held', 'Key held'),
        ('warning', 'Warning'),
    )
    annotation_rows = (
        ('scans', 'Scans', (Ann.SCAN,)),
        ('keys', 'Keys', (Ann.DOWN, Ann.UP)),
        ('holds', 'Held', (Ann.HELD,)),
        ('warnings', 'Warnings', (Ann.WARNING,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.rows = 0
        self.columns = 0
        self.driven_since = 0
        self.row_changed = [0] * ROWS # sample at which each row line last changed
        self.held_since = {}          # legend: sample from which it has been seen down

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def decode(self):
        any_change = [{line: 'e'} for line in range(ROWS + COLUMNS)]
        while True:
            pins = self.wait(any_change)
            columns = sum(pins[ROWS + column] << column for column in range(COLUMNS))
            if columns != self.columns:
                self.end_of_drive()
                self.columns = columns
                self.driven_since = self.samplenum
            rows = sum(pins[row] << row for row in range(ROWS))
            for row in range(ROWS):
                if (rows ^ self.rows) >> row & 1:
                    self.row_changed[row] = self.samplenum
            self.rows = rows

    def end_of_drive(self):
        '''The rows as they stand when the program moves on from the columns it drove.'''
        start, end = self.driven_since, self.samplenum
        if self.columns == 0:
            return
        if self.columns & (self.columns - 1):
            self.put(start, end, self.out_ann, [Ann.WARNING, [
                'Columns %s driven together: their keys cannot be told apart' % lines('PB', self.columns),
                'Columns together', '!']])
            return
        column = self.columns.bit_length() - 1
        high = lines('PA', self.rows)
        self.put(start, end, self.out_ann, [Ann.SCAN, [
            'Column PB%d driven, %s' % (column, 'rows high: ' + high if high else 'no row high'),
            'PB%d: %s' % (column, high or '-'), 'PB%d' % column]])
        # A key that went down or up while its column was driven did so as its row changed.
        for key_column, row, legend in KEYS:
            if key_column == column:
                self.key_seen(legend, bool(self.rows >> row & 1), max(start, self.row_changed[row]), end)

    def key_seen(self, legend, down, when, end):
        was_down = legend in self.held_since
        if down and not was_down:
            self.held_since[legend] = when
            self.put(when, end, self.out_ann, [Ann.DOWN, ['Key %s down' % legend, legend + ' down', legend]])
        elif was_down and not down:
            self.put(self.held_since.pop(legend), when, self.out_ann, [Ann.HELD, ['Key %s held' % legend, legend]])
            self.put(when, end, self.out_ann, [Ann.UP, ['Key %s up' % legend, legend + ' up', legend]])
