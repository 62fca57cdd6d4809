#!/usr/bin/perl
# Reads every tag of an .MDX file with XBase::Index and compares it with the order that
# the records of the .DBF beside it call for, computed here from the table alone. The tags
# are those of the engine's tests:
#   NAME      UPPER(NAME)
#   AMOUNT    AMOUNT                   numeric key, 12-byte BCD
#   WHEN      WHEN, descending         date key, the Julian day as a double
#   CODEUNIQ  CODE, unique
#   OKNAME    NAME+CODE  FOR OK .AND. .NOT. DELETED()
# Prints one line per difference and exits 1 when there is any.
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($dbf, $mdx) = @ARGV;
my $table = XBase->new($dbf) or die XBase->errstr;
my @recs;
for my $i (0 .. $table->last_record) {
  my ($deleted, $name, $amount, $when, $code, $ok) =
    $table->get_record($i, qw(NAME AMOUNT WHEN CODE OK));
  push @recs, { r => $i + 1, deleted => $deleted, name => sprintf('%-10s', $name // ''),
                amount => $amount // 0, when => $when // '', code => sprintf('%-4s', $code // ''),
                ok => $ok };
}

sub julian {  # the Julian day number of YYYYMMDD, 0 for a blank date
  my ($s) = @_;
  return 0 unless $s =~ /^(\d{4})(\d\d)(\d\d)$/;
  my ($y, $m, $d) = ($1, $2, $3);
  my $a = int((14 - $m) / 12);
  my $yy = $y + 4800 - $a;
  my $mm = $m + 12 * $a - 3;
  return $d + int((153 * $mm + 2) / 5) + 365 * $yy + int($yy / 4) - int($yy / 100)
    + int($yy / 400) - 32045;
}

sub bcd {  # the value of a 12-byte numeric key
  my @b = unpack 'C12', $_[0];
  my $v = 0;
  for my $i (0 .. 19) {
    my $digit = ($b[2 + int($i / 2)] >> ($i % 2 ? 0 : 4)) & 15;
    $v += $digit * 10 ** (($b[0] - 0x34) - 1 - $i);
  }
  return ($b[1] & 0x80) ? -$v : $v;
}

my %tags = (
  NAME => { key => sub { uc $_[0]{name} }, text => 1 },
  AMOUNT => { key => sub { $_[0]{amount} }, decode => \&bcd },
  WHEN => { key => sub { julian($_[0]{when}) }, decode => sub { unpack 'd<', $_[0] },
            descending => 1 },
  CODEUNIQ => { key => sub { $_[0]{code} }, text => 1, unique => 1 },
  OKNAME => { key => sub { $_[0]{name} . $_[0]{code} }, text => 1,
              for => sub { $_[0]{ok} && !$_[0]{deleted} } },
);

my $failures = 0;
for my $tag (sort keys %tags) {
  my $t = $tags{$tag};
  my @want = map { [ $t->{key}->($_), $_->{r} ] } grep { !$t->{for} || $t->{for}->($_) } @recs;
  my $cmp = $t->{text} ? sub { $_[0] cmp $_[1] } : sub { $_[0] <=> $_[1] };
  @want = sort {
    ($t->{descending} ? $cmp->($b->[0], $a->[0]) : $cmp->($a->[0], $b->[0])) || $a->[1] <=> $b->[1]
  } @want;
  if ($t->{unique}) {
    my %seen;
    @want = grep { !$seen{ $_->[0] }++ } @want;
  }
  my $index = XBase::Index->new($mdx, tag => $tag) or die XBase::Index->errstr;
  $index->prepare_select;
  my @got;
  while (my ($key, $recno) = $index->fetch) {
    push @got, [ $t->{decode} ? $t->{decode}->($key) : $key, $recno ];
  }
  if (@got != @want) {
    print "$tag: ", scalar(@got), " entries, expected ", scalar(@want), "\n";
    $failures++;
    next;
  }
  for my $i (0 .. $#want) {
    my ($gk, $gr) = @{ $got[$i] };
    my ($wk, $wr) = @{ $want[$i] };
    my $same = $t->{text} ? (($gk =~ s/ +$//r) eq ($wk =~ s/ +$//r)) : abs($gk - $wk) < 1e-6;
    next if $same && $gr == $wr;
    print "$tag entry $i: got '$gk' $gr, expected '$wk' $wr\n";
    $failures++;
    last;
  }
}
print "checked\n";
exit($failures ? 1 : 0);
