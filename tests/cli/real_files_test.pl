#!/usr/bin/perl
# The command line over real camera and editor files (tests/data/real/, listed in its SOURCES),
# with exiftool's library as the reader of what sources and copies hold:
#  - every kept rights value that a source holds is in its copy, the same bytes, and so are its
#    colour space and interoperability index, and a source marked Adobe RGB without a profile
#    gets one;
#  - no tag outside the kept list (and the few fields a JPEG's EXIF needs) is in any copy, and
#    exiftool finds nothing amiss in a copy;
#  - with --copyright, a source's own notice stays and is the only one; a source without one
#    gets the studio's;
#  - a file that libjpeg decodes gets a copy; one it refuses fails with a reason.
#
#   real_files_test.pl PROGRAM DATA_DIR WORK_DIR
use strict;
use warnings;
use File::Basename qw(basename);
use File::Copy qw(copy);
use File::Path qw(make_path remove_tree);
use Image::ExifTool;

my ($program, $data, $work) = @ARGV;
die "usage: $0 PROGRAM DATA_DIR WORK_DIR\n" unless defined $work;

# The README's kept items, by exiftool's family-1 group and tag name.
my %kept = map { $_ => 1 } qw(
    IFD0:Artist IFD0:Copyright
    IPTC:By-line IPTC:By-lineTitle IPTC:Credit IPTC:Source IPTC:CopyrightNotice IPTC:Contact
    XMP-dc:Creator XMP-dc:Rights XMP-xmpRights:Marked XMP-xmpRights:Owner XMP-xmpRights:UsageTerms
    XMP-xmpRights:WebStatement XMP-photoshop:Credit XMP-photoshop:Source);
# Iptc4xmpCore:CreatorContactInfo, which exiftool reads field by field.
sub is_kept {
    my ($key) = @_;
    return $kept{$key} || $key =~ /^XMP-iptcCore:Creator(Address|City|Country|PostalCode|Region|WorkEmail|WorkTelephone|WorkURL)$/;
}
# What a copy holds besides: the colour space with the fields that readers require of a JPEG's
# EXIF, the IPTC record's version and character set, the colour profile, and the copy's own
# record (a comment).
my %structure = map { $_ => 1 } qw(
    IFD0:XResolution IFD0:YResolution IFD0:ResolutionUnit IFD0:YCbCrPositioning IFD0:ExifOffset
    ExifIFD:ExifVersion ExifIFD:ComponentsConfiguration ExifIFD:FlashpixVersion ExifIFD:ColorSpace
    ExifIFD:ExifImageWidth ExifIFD:ExifImageHeight ExifIFD:InteropOffset
    InteropIFD:InteropIndex InteropIFD:InteropVersion
    IPTC:ApplicationRecordVersion IPTC:CodedCharacterSet File:Comment);
sub is_structure {
    my ($group, $key) = @_;
    return $structure{$key} || $group =~ /^(ExifTool|System|File|JFIF|Composite|ICC.*)$/;
}

# name -> [origin, decodes (1) or refused (0)]
my %sources;
open(my $list, '<', "$data/SOURCES") or die "no $data/SOURCES: $!\n";
while (<$list>) {
    chomp;
    next if /^#/ || !/\S/;
    my ($name, $libjpeg) = split /\t/;
    die "SOURCES: bad line: $_\n" unless defined $libjpeg && $libjpeg =~ /^(decodes|refuses)$/;
    $sources{$name} = $libjpeg eq 'decodes';
}
my @missing = grep { !-f "$data/$_" } sort keys %sources;
die "listed but missing: @missing\n" if @missing;

# The items of a file: "group:tag" -> value bytes, several values of one tag joined with NULs.
sub items {
    my ($file) = @_;
    my $et = Image::ExifTool->new;
    $et->Options(Duplicates => 1, Binary => 1, Unknown => 1, Struct => 0);
    my $info = $et->ImageInfo($file);
    my (%items, %groups);
    for my $tag (keys %$info) {
        my $group = $et->GetGroup($tag, 1);
        my $key = $group . ':' . Image::ExifTool::GetTagName($tag);
        # XMP's language alternatives are one property.
        $key =~ s/-[a-z]{2}(-[A-Za-z]{2,})?$// if $group =~ /^XMP/;
        my @values = map { ref $_ eq 'SCALAR' ? $$_ : ref $_ eq 'ARRAY' ? join("\0", @$_) : $_ }
                     $et->GetValue($tag, 'Raw');
        push @{$items{$key}}, join("\0", @values);
        $groups{$key} = $group;
    }
    my %joined = map { $_ => join("\0", sort @{$items{$_}}) } keys %items;
    return (\%joined, \%groups);
}

sub blank { my ($v) = @_; return $v !~ /[^\s\0]/; }

sub run {
    my ($out, @args) = @_;
    my $pid = open(my $err, '-|');
    die "fork: $!\n" unless defined $pid;
    if ($pid == 0) {
        open(STDERR, '>&', \*STDOUT);
        open(STDOUT, '>', '/dev/null');
        exec($program, @args) or exit 127;
    }
    my $text = do { local $/; <$err> } // '';
    close($err);
    return ($? >> 8, $text);
}

remove_tree($work);
my $src = "$work/src";
make_path($src);
copy("$data/$_", "$src/$_") or die "copy $_: $!\n" for keys %sources;

my $studio = "(c) STUDIO-NOTICE";
my ($status, $stderr) = run(0, '--max-side', '32', $src);
my ($statusStudio, $stderrStudio) = run(0, '--max-side', '40', '--copyright', $studio, $src);

my ($files, $compared, $failures) = (0, 0, 0);
sub fail { print "FAIL: $_[0]\n"; ++$failures; }
my $refused = grep { !$sources{$_} } keys %sources;
my $want = $refused ? 1 : 0;
fail("exit status $status, expected $want\n$stderr") unless $status == $want;
fail("exit status $statusStudio with --copyright, expected $want") unless $statusStudio == $want;

for my $name (sort keys %sources) {
    ++$files;
    my $copy = "$work/32/src/$name";
    my $copyStudio = "$work/40/src/$name";
    if (!$sources{$name}) {
        fail("$name: libjpeg refuses it, yet it has a copy") if -e $copy;
        fail("$name: no reason given") unless $stderr =~ /^\Q$src\/$name\E: \S/m;
        next;
    }
    unless (-f $copy && -f $copyStudio) {
        fail("$name: no copy");
        next;
    }
    my ($source) = items("$src/$name");
    my ($items, $groups) = items($copy);
    for my $key (sort keys %$source) {
        next unless is_kept($key) && !blank($source->{$key});
        ++$compared;
        my $got = $items->{$key};
        fail("$name: $key is missing") unless defined $got;
        fail("$name: $key differs") if defined $got && $got ne $source->{$key};
    }
    # The colour space as the camera marked it, with its DCF index when it is one of the three
    # (an index without a colour space says nothing, and is left out).
    for my $key (qw(ExifIFD:ColorSpace InteropIFD:InteropIndex)) {
        my $value = $source->{$key};
        next unless defined $value && defined $source->{'ExifIFD:ColorSpace'};
        $value =~ s/\0+$//;
        next if $key =~ /Index/ && $value !~ /^(R98|R03|THM)$/;
        ++$compared;
        my $got = $items->{$key} // '';
        $got =~ s/\0+$//;
        fail("$name: $key is '$got', the source's '$value'") unless $got eq $value;
    }
    # A camera set to Adobe RGB writes no profile: the copy gets one.
    if (($source->{'ExifIFD:ColorSpace'} // '') eq '65535' && ($source->{'InteropIFD:InteropIndex'} // '') =~ /^R03\0*$/ &&
        !defined $source->{'ICC_Profile:ProfileDescription'}) {
        ++$compared;
        fail("$name: no Adobe RGB profile")
            unless ($items->{'ICC_Profile:ProfileDescription'} // '') =~ /Adobe RGB \(1998\)/;
    }
    for my $key (sort keys %$items) {
        next if is_kept($key) || is_structure($groups->{$key}, $key);
        fail("$name: $key should not be in the copy");
    }
    fail("$name: exiftool warns: $items->{'ExifTool:Warning'}") if defined $items->{'ExifTool:Warning'};

    # The studio's notice goes only where the source has none of its own.
    my ($studioItems) = items($copyStudio);
    my @notices = grep { defined $source->{$_} && !blank($source->{$_}) } qw(IFD0:Copyright IPTC:CopyrightNotice XMP-dc:Rights);
    my $given = grep { index($studioItems->{$_} // '', $studio) >= 0 } keys %$studioItems;
    if (@notices) {
        fail("$name: the studio's notice was put beside the source's own") if $given;
        for my $key (@notices) {
            fail("$name: $key changed with --copyright")
                unless ($studioItems->{$key} // '') eq $source->{$key};
        }
    } else {
        fail("$name: no studio notice in EXIF") unless ($studioItems->{'IFD0:Copyright'} // '') eq $studio;
        fail("$name: no studio notice in XMP") unless ($studioItems->{'XMP-dc:Rights'} // '') eq $studio;
    }
}

print "$files files, $compared rights values compared, $failures failures\n";
exit($failures ? 1 : 0);
